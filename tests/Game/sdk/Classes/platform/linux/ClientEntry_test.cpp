// The client as a program: its command line, its error exits, and whole
// runs of the recording game (frames, screenshot, signals, teardown), each
// in a process of its own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "support/EventWait.h"
#include "support/PngFile.h"
#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"

namespace {

// ---------------------------------------------------------------- options

bool parse(std::vector<const char*> args, ClientOptions* options, std::string* error)
{
    args.insert(args.begin(), "client");
    return ParseClientOptions(static_cast<int>(args.size()), args.data(), options, error);
}

} // namespace

TEST(ClientOptions, WhatEachOptionTakes)
{
    ClientOptions options;
    std::string error;
    ASSERT_TRUE(parse({ "--frames", "12", "--screenshot=out.png", "--window", "--open-url", "pp://x", "--set",
                        "A=1", "--set=B=", "--verbose", "game" },
                      &options, &error))
        << error;
    EXPECT_EQ(options.gameFolder, "game");
    EXPECT_EQ(options.frames, 12u);
    EXPECT_EQ(options.screenshot, "out.png");
    EXPECT_TRUE(options.window);
    EXPECT_EQ(options.openURL, "pp://x");
    EXPECT_EQ(options.settings, std::vector<std::string>({ "A=1", "B=" }));
    EXPECT_TRUE(options.verbose);

    ClientOptions plain;
    ASSERT_TRUE(parse({ "--", "--odd-folder-name" }, &plain, &error)) << error;
    EXPECT_EQ(plain.gameFolder, "--odd-folder-name");
    EXPECT_EQ(plain.frames, 0u);
    EXPECT_FALSE(plain.window);

    ClientOptions help;
    ASSERT_TRUE(parse({ "--frames", "x", "--help" }, &help, &error) == false); // the bad value comes first
    ASSERT_TRUE(parse({ "--help", "--frames", "x" }, &help, &error));
    EXPECT_TRUE(help.help);
}

TEST(ClientOptions, ABadCommandLineIsAnErrorNeverADefault)
{
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        { { "--frames", "abc", "g" }, "--frames takes a whole number" },
        { { "--frames", "0", "g" }, "--frames takes a whole number" },
        { { "--frames", "-3", "g" }, "--frames takes a whole number" },
        { { "--frames", "+3", "g" }, "--frames takes a whole number" },
        { { "--frames", "5x", "g" }, "--frames takes a whole number" },
        { { "--frames", " 5", "g" }, "--frames takes a whole number" },
        { { "--frames", "99999999999", "g" }, "--frames takes a whole number" },
        { { "g", "--frames" }, "--frames needs a value" },
        { { "--screenshot=", "g" }, "--screenshot needs a value" },
        { { "--set", "noequals", "g" }, "--set takes KEY=VALUE" },
        { { "--set", "=v", "g" }, "--set takes KEY=VALUE" },
        { { "--bogus", "g" }, "unknown option '--bogus'" },
        { { "--framesx=3", "g" }, "unknown option '--framesx=3'" },
        { { "-w", "g" }, "unknown option '-w'" },
        { { "a", "b" }, "'b' is one argument too many" },
        { {}, "no game folder given" },
        { { "--window" }, "no game folder given" },
    };
    for (const auto& c : cases) {
        ClientOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, &options, &error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    }
}

// ---------------------------------------------------------------- processes

TEST(Client, HelpListsEveryOptionWithItsDefault)
{
    TempDir tmp;
    ClientRun run = runClient(tmp, { "--help" });
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* option : { "--frames N", "--screenshot FILE", "--window", "--open-url URL", "--set KEY=VALUE",
                                "--verbose", "--help", "--version", "SIGUSR1" }) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option << "\n" << run.out;
    }
    // every option that is not an action says what holds without it
    size_t defaults = 0;
    for (size_t at = run.out.find("(default"); at != std::string::npos; at = run.out.find("(default", at + 1)) {
        ++defaults;
    }
    EXPECT_EQ(defaults, 6u) << run.out;

    ClientRun version = runClient(tmp, { "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "client (stage2d 2.1.5)\n");
}

TEST(Client, ErrorExitsNameTheCauseAndTheFile)
{
    TempDir tmp;
    const std::string empty = tmp.mkdir("empty");
    const std::string broken = tmp.write("broken/Application.lua", "Application = {\nfunction end\n");
    const std::string aFile = tmp.write("plain.txt", "x");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string message;
    } cases[] = {
        { { "--frames", "ten", recordingGame() }, {}, 2, "--frames takes a whole number of frames" },
        { { recordingGame(), "extra" }, {}, 2, "'extra' is one argument too many" },
        { { tmp.path() + "missing" }, {}, 1, "the game folder '" + tmp.path() + "missing' does not exist" },
        { { aFile }, {}, 1, "is not a folder" },
        { { empty }, {}, 1, empty + "/Application.lua not found" },
        { { tmp.path() + "broken" }, {}, 1, broken + ":2:" },
        { { "--window", recordingGame() }, { "DISPLAY=" }, 1, "--window needs an X display" },
        { { "--window", recordingGame() }, { "DISPLAY=:4711" }, 1, "cannot open a window on the display ':4711'" },
    };
    for (const auto& c : cases) {
        ClientRun run = runClient(tmp, c.args, c.env);
        EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find("client: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot: " << run.err;
    }
}

// What would make a run fail at its end, or half-way, is found before the
// game starts: one line with the system's reason, and no frame drawn.
TEST(Client, AnUnwritableScreenshotOrADeadDisplayStopsBeforeTheGameStarts)
{
    TempDir tmp;
    const std::string aFile = tmp.write("plain.txt", "x");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string line;
    } cases[] = {
        { { "--screenshot", tmp.path() + "missing/shot.png", recordingGame() }, {},
          "client: cannot write the screenshot " + tmp.path() + "missing/shot.png: No such file or directory" },
        { { "--screenshot", aFile + "/shot.png", recordingGame() }, {},
          "client: cannot write the screenshot " + aFile + "/shot.png: Not a directory" },
        { { "--screenshot", tmp.path(), recordingGame() }, {},
          "client: cannot write the screenshot " + tmp.path() + ": Is a directory" },
        { { "--screenshot", "/proc/shot.png", recordingGame() }, {},
          "client: cannot write the screenshot /proc/shot.png: " },
        { { "--window", recordingGame() }, { "DISPLAY=:4711" },
          "client: cannot open a window on the display ':4711': no X server accepts a connection there" },
    };
    for (const auto& c : cases) {
        ClientRun run = runClient(tmp, c.args, c.env);
        EXPECT_EQ(run.status, 1) << run.err;
        ASSERT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.compare(0, c.line.size(), c.line), 0) << "expected: " << c.line << "\ngot: " << run.err;
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << c.line;
    }
}

// A downloaded start script replaces the game's: one that does not load
// stops the start as the game's own would.
TEST(Client, TheDownloadedStartScriptIsTheOneChecked)
{
    TempDir tmp;
    const std::string downloaded =
        tmp.write("home/stage2d/Download/Application.lua", "this is not lua\n");
    ClientRun run = runClient(tmp, { "--frames", "1", recordingGame() });
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(downloaded + ":1:"), std::string::npos) << run.err;
}

// A start script that loads but fails while it runs is the script host's
// to report: the client starts all the same, and the run (its frames) goes
// on. No scene runs, so it ends as a failed launch.
TEST(Client, AScriptErrorWhileStartingIsReportedAndTheGameRuns)
{
    TempDir tmp;
    tmp.write("game/Application.lua", "error('start failed on purpose')\n");
    ClientRun run = runClient(tmp, { "--frames", "2", "--verbose", tmp.path() + "game" });
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("start failed on purpose"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("first frame presented"), std::string::npos) << run.err;
}

// A launch that fails before a scene runs (here a misspelt image: nil, then
// indexed) is logged in one plain line after the script error, and the run,
// which goes on as asked, ends with status 1. A launch whose error comes
// once a scene runs, and one without error, end with 0 and no such line.
TEST(Client, ALaunchThatFailsBeforeASceneRunsEndsAsAFailure)
{
    TempDir tmp;
    tmp.write("failing/Application.lua",
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  local scene = CCScene:create()\n"
              "  local sprite = CCSprite:create('img/bal.png')\n"
              "  sprite:setPosition(320, 480)\n"
              "  scene:addChild(sprite)\n"
              "  CCDirector:sharedDirector():runWithScene(scene)\n"
              "end\n");
    tmp.write("late/Application.lua",
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
              "  error('failed once the scene runs')\n"
              "end\n");
    tmp.write("fine/Application.lua",
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
              "end\n");
    const std::string line = "client: no scene is running because the launch failed\n";
    const std::string shot = tmp.path() + "shot.png";
    const struct {
        std::string game;
        std::vector<std::string> options;
        int status;
        std::string error;
    } cases[] = {
        { "failing", { "--frames", "3" }, 1, "attempt to index local 'sprite' (a nil value)" },
        { "failing", { "--frames", "3", "--screenshot", shot }, 1, "attempt to index local 'sprite' (a nil value)" },
        { "late", { "--frames", "3", "--screenshot", shot }, 0, "failed once the scene runs" },
        { "fine", { "--frames", "3", "--screenshot", shot }, 0, "" },
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(tmp.path() + c.game);
        ClientRun run = runClient(tmp, args);
        const std::string what = c.game + (c.options.size() > 2 ? " with a screenshot" : "");
        EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
        size_t lines = 0;
        for (size_t at = run.err.find(line); at != std::string::npos; at = run.err.find(line, at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.status == 0 ? 0u : 1u) << what << "\n" << run.err;
        if (!c.error.empty()) {
            const size_t error = run.err.find(c.error);
            ASSERT_NE(error, std::string::npos) << what << "\n" << run.err;
            if (lines == 1) {
                EXPECT_GT(run.err.find(line), error) << "the line follows the error: " << run.err;
            }
        }
        if (c.options.size() > 2) {
            // the run went on to its last frame, and wrote it
            EXPECT_NE(run.err.find("wrote " + shot + " after 3 frames"), std::string::npos) << what << "\n" << run.err;
            EXPECT_TRUE(TempDir::exists(shot)) << what;
            std::remove(shot.c_str());
        }
    }
}

TEST(Client, TheGameEndsTheProcessWithItsStatus)
{
    TempDir tmp;
    tmp.write("game/Application.lua", "Application = {}\n"
                                      "function Application.applicationDidFinishLaunching() os.exit(3) end\n");
    ClientRun run = runClient(tmp, { tmp.path() + "game" });
    EXPECT_EQ(run.status, 3) << run.err;
}

// A game requires a Lua C module (built against no Lua library, as Lua's
// modules are): it binds to the client's Lua and runs.
TEST(Client, AGameRequiresALuaCModule)
{
    TempDir tmp;
    tmp.write("game/Application.lua",
              "local out = io.open(RESOURCE_PATH .. 'module.txt', 'w')\n"
              "package.cpath = os.getenv('TEST_CMODULE'):match('^(.*/)') .. '?.so;' .. package.cpath\n"
              "local ok, module = pcall(require, 'stage2d_test_cmodule')\n"
              "if ok then\n"
              "  local total, count = module.sum(40, 2)\n"
              "  local _, joined = module['repeat']('ab', 2)\n"
              "  out:write(total, ' ', count, ' ', joined, '\\n')\n"
              "else\n"
              "  out:write(tostring(module), '\\n')\n"
              "end\n"
              "out:close()\n"
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
              "end\n");
    ClientRun run = runClient(tmp, { "--frames", "1", tmp.path() + "game" },
                              { std::string("TEST_CMODULE=") + STAGE2D_TEST_CMODULE });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(TempDir::read(tmp.path() + "game/module.txt"), "42 2 abab\n") << run.err;
}

// Finalizers that run as the script state closes, after the shutdown purged
// the managers, ask each manager for itself: plainly, behind a pcall, and
// in a coroutine. Each call fails as a script error (the plain one ends its
// finalizer, as any error there does) and the game ends normally.
TEST(Client, ScriptCallsWhileTheStateClosesFailAsScriptErrors)
{
    TempDir tmp;
    tmp.write("game/Application.lua",
              "local function record(line)\n"
              "  local out = io.open(WRITABLE_PATH .. 'closing.txt', 'a') out:write(line, '\\n') out:close()\n"
              "end\n"
              "local calls = {\n"
              "  plain = function(f) f() return 'returned' end,\n"
              "  pcall = function(f) local ok, err = pcall(f) return tostring(ok) .. ' ' .. err end,\n"
              "  coroutine = function(f)\n"
              "    local ok, err = coroutine.resume(coroutine.create(f))\n"
              "    return tostring(ok) .. ' ' .. err\n"
              "  end,\n"
              "}\n"
              "kept = {}\n"
              "for _, name in ipairs({ 'CCValueManager', 'CCNodeManager', 'CCATimeLineManager', 'CCModelManager' }) do\n"
              "  for how, call in pairs(calls) do\n"
              "    local p = newproxy(true)\n"
              "    getmetatable(p).__gc = function()\n"
              "      record(name .. ' ' .. how .. ' ' .. call(function() return _G[name]:SharedManager() end))\n"
              "    end\n"
              "    kept[#kept + 1] = p\n"
              "  end\n"
              "end\n"
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
              "end\n");
    ClientRun run = runClient(tmp, { "--frames", "1", tmp.path() + "game" });
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> record = lines(TempDir::read(tmp.path() + "home/stage2d/closing.txt"));
    std::sort(record.begin(), record.end());
    std::vector<std::string> expected;
    for (const char* name : { "CCATimeLineManager", "CCModelManager", "CCNodeManager", "CCValueManager" }) {
        const std::string error = std::string("ASSERT FAILED ON LUA EXECUTE: ") + name + "::SharedManager Purged";
        expected.push_back(std::string(name) + " coroutine false " + error);
        expected.push_back(std::string(name) + " pcall false " + error);
    }
    EXPECT_EQ(record, expected) << run.err;
    EXPECT_EQ(run.err.find("Assert"), std::string::npos) << run.err;
}

// A launcher may start the client with standard input, output or error
// closed. Those numbers are /dev/null before anything else is opened, so no
// file or socket of the client's takes them (its log lines would go there).
TEST(Client, ClosedStandardStreamsAreOpenedOnTheNullDevice)
{
    TempDir tmp;
    tmp.write("game/Application.lua",
              "local probe = io.popen('readlink /proc/$PPID/fd/0 /proc/$PPID/fd/1 /proc/$PPID/fd/2')\n"
              "local seen = probe:read('*a') probe:close()\n"
              "local out = io.open(RESOURCE_PATH .. 'descriptors.txt', 'w') out:write(seen) out:close()\n"
              "CCLuaLog('a log line')\n"
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
              "end\n");
    ChildProcess client("/bin/sh",
                        { "-c", "exec \"$0\" --frames 2 \"$1\" 0<&- 1>&- 2>&-", STAGE2D_CLIENT_PROGRAM,
                          tmp.path() + "game" },
                        tmp.path(), { "XDG_DATA_HOME=" + tmp.path() + "home" });
    ClientRun run = client.wait();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(TempDir::read(tmp.path() + "game/descriptors.txt"), "/dev/null\n/dev/null\n/dev/null\n");
}

// Off-screen for a number of frames: the start-up's globals and search
// paths, a screenshot of the last frame, and the ordered teardown.
TEST(Client, RunsTheRecordingGameForSomeFrames)
{
    TempDir tmp;
    const std::string shot = tmp.path() + "shot.png";
    ClientRun run = runClient(tmp, { "--frames", "5", "--screenshot", shot, recordingGame() });
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string writable = tmp.path() + "home/stage2d/";
    std::vector<std::string> expected = recordingGameStartUp(recordingGame() + "/", writable);
    expected.push_back("destroyed ");
    // then the script state closes, with both sentinels in it
    std::vector<std::string> story = lines(TempDir::read(writable + "record.txt"));
    ASSERT_EQ(story.size(), expected.size() + 2) << run.err;
    EXPECT_EQ(std::vector<std::string>(story.begin(), story.begin() + expected.size()), expected);
    std::sort(story.end() - 2, story.end());
    EXPECT_EQ(std::vector<std::string>(story.end() - 2, story.end()),
              std::vector<std::string>({ "closed ", "collected " }));

    unsigned int width = 0, height = 0;
    ASSERT_TRUE(readPngFile(shot, &width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 960u);
    EXPECT_NE(run.err.find("wrote " + shot + " after 5 frames"), std::string::npos) << run.err;
}

namespace {

// The statistics overlay on an empty scene, recording each thousandth frame
// drawn ("frame 1000").
const std::string kOverlayGame = kRecording + R"(
Application = {}
function Application.applicationDidFinishLaunching()
  local director = CCDirector:sharedDirector()
  director:setDisplayStats(true)
  local frames = 0
  director:getScheduler():scheduleScriptFunc(function()
    frames = frames + 1
    if frames % 1000 == 0 then record("frame " .. frames) end
  end, 0, false)
  director:runWithScene(CCScene:create())
end
)";

} // namespace

// Off-screen, a frame is finished as a window's is: 20,000 frames of the
// statistics overlay leave the resident memory as it was after 2,000 (the
// GL driver kept every frame's commands of a surface never flushed, 16 KB
// a frame). The test ends the run at the first reading past the bound.
TEST(Client, OffScreenFramesLeaveTheResidentMemoryFlat)
{
    TempDir tmp;
    tmp.write("game/Application.lua", kOverlayGame);
    const std::string record = tmp.path() + "home/stage2d/record.txt";
    // (the sanitizer's quarantine holds up to 256 MB of freed blocks, which
    // would look like growth)
    ClientProcess client(tmp, { "--frames", "21500", tmp.path() + "game" },
                         { "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0:quarantine_size_mb=1" });
    const unsigned long kBoundKilobytes = 8 * 1024;
    unsigned long early = 0, late = 0;
    size_t lateThousands = 0;
    stage2d_test::waitUntil(
        [&] {
            const unsigned long resident = client.residentKilobytes();
            const size_t thousands = lines(TempDir::read(record)).size();
            // (read before the record: once it says 21,000 frames, the
            // reading may have been of the teardown, 500 frames later)
            if (thousands >= 2 && thousands <= 20 && resident > 0) {
                if (early == 0) {
                    early = resident;
                }
                late = resident;
                lateThousands = thousands;
            }
            return !client.running() || (early > 0 && late > early + kBoundKilobytes);
        },
        stage2d_test::kEventDeadline, std::chrono::milliseconds(20));
    ASSERT_GT(early, 0u) << client.err();
    EXPECT_LE(late, early + kBoundKilobytes) << "after " << lateThousands << " thousand frames";
    if (late <= early + kBoundKilobytes) {
        EXPECT_EQ(lateThousands, 20u);
        const ClientRun run = client.wait();
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// Without a frame count the game runs until it is told to stop: a memory
// warning (SIGUSR1) collects the scripts' garbage, SIGTERM tears down in
// order and ends the process normally.
TEST(Client, SignalsWarnOfMemoryAndEndTheGameInOrder)
{
    TempDir tmp;
    const std::string record = tmp.path() + "home/stage2d/record.txt";
    ClientProcess client(tmp, { recordingGame() });
    ASSERT_FALSE(waitForRecord(record, "launch").empty()) << "the game did not start";
    kill(client.pid(), SIGUSR1);
    ASSERT_FALSE(waitForRecord(record, "collected ").empty()) << "no collection after the memory warning";
    kill(client.pid(), SIGTERM);
    ClientRun run = client.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> story = lines(TempDir::read(record));
    ASSERT_GE(story.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(story.end() - 3, story.end()),
              std::vector<std::string>({ "collected ", "destroyed ", "closed " }));
    EXPECT_NE(run.err.find("memory warning"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ending on signal 15"), std::string::npos) << run.err;
}

// The client started while the system refuses every allocation of 16 KiB or
// more from the process's first (FailingAllocation.c). The GL library lists
// its drivers once, at its first call (reading their folders needs a 32 KiB
// buffer): refused, it would keep none for the rest of the process, and the
// view would end the process for want of GL. A start script that long is
// refused its reading. The start waits for each, said once, and the game
// runs once memory is back; a stop that comes meanwhile ends it in order.
// Never Lua's panic, never an abort.
TEST(Client, AStartShortOfMemoryFromItsFirstAllocationGoesOnOnceItIsBack)
{
    struct Case {
        const char* name;
        // the game's start script: the recording game's when empty
        std::string script;
        // what the start waits for
        const char* waitsFor;
        // a stop comes during the wait, memory never does
        bool stopped;
    };
    const std::string longScript = kRecording + "-- " + std::string(20000, '.') +
                                   "\nApplication = {}\n"
                                   "function Application.applicationDidFinishLaunching()\n"
                                   "  record('launch')\n"
                                   "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
                                   "end\n";
    const Case cases[] = {
        {"memory back", "", "the GL library's driver list", false},
        {"a start script past the size", longScript, "the start script", false},
        {"a stop while it waits", "", "the GL library's driver list", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string mended = tmp.path() + "mended";
        const std::string record = tmp.path() + "home/stage2d/record.txt";
        std::string game = recordingGame();
        if (!c.script.empty()) {
            tmp.write("game/Application.lua", c.script);
            game = tmp.path() + "game";
        }
        ClientProcess client(
            tmp, {"--frames", "3", game},
            withPreload(STAGE2D_TEST_FAILING_ALLOCATION,
                        {"STAGE2D_TEST_ALLOCATION_FAILS_FROM=16384", "STAGE2D_TEST_ALLOCATION_MENDED=" + mended,
                         "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"}));
        const std::string waits = std::string(c.waitsFor) + " was not made; the start waits for memory";
        ASSERT_TRUE(
            stage2d_test::waitUntil([&] { return client.err().find(waits) != std::string::npos || !client.running(); },
                                    stage2d_test::kEventDeadline, std::chrono::milliseconds(20)));
        if (c.stopped) {
            kill(client.pid(), SIGTERM);
        } else {
            tmp.write("mended", "");
        }
        const ClientRun run = client.wait();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(countLines(run.err, "Stage2d: out of memory (Cannot allocate memory): " + waits), 1) << run.err;
        EXPECT_EQ(run.err.find("PANIC"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Assertion"), std::string::npos) << run.err;
        if (c.stopped) {
            EXPECT_EQ(
                countLines(run.err, "Stage2d: out of memory (Cannot allocate memory): " + std::string(c.waitsFor) +
                                        " was not made before the stop; nothing can be drawn"),
                1)
                << run.err;
            EXPECT_NE(run.err.find("client: ending on signal 15"), std::string::npos) << run.err;
            EXPECT_EQ(TempDir::read(record), "") << "the game never started";
        } else {
            EXPECT_EQ(countLines(run.err, "Stage2d: " + std::string(c.waitsFor) + ": memory is back"), 1) << run.err;
            EXPECT_EQ(run.err.find("the start waits for memory", run.err.find(waits) + waits.size()), std::string::npos)
                << "nothing waits once it is back\n"
                << run.err;
            EXPECT_NE(TempDir::read(record).find("launch\n"), std::string::npos) << run.err;
        }
    }
}

// print writes its line to the log under --verbose, and nothing without.
TEST(Client, PrintIsALogLineUnderVerboseOnly)
{
    TempDir tmp;
    tmp.write("game/Application.lua", "Application = {}\n"
                                      "function Application.applicationDidFinishLaunching()\n"
                                      "  print('first debugging line', 42, nil, true)\n"
                                      "end\n");
    ClientRun verbose = runClient(tmp, {"--verbose", "--frames", "1", tmp.path() + "game"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("Stage2d: first debugging line\t42\tnil\ttrue\n"), std::string::npos) << verbose.err;
    ClientRun quiet = runClient(tmp, {"--frames", "1", tmp.path() + "game"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("first debugging line"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.out.find("first debugging line"), std::string::npos) << quiet.out;
}

// Scripts that run out of memory outside any pcall of their own (the start
// script, a life-cycle function, a timer every frame) under the script
// memory limit: each error is reported, the game runs its frames and ends in
// order, telling the scripts.
TEST(Client, ScriptsOutOfMemoryAreReportedAndTheGameEndsInOrder)
{
    TempDir tmp;
    tmp.write("game/Application.lua",
              "local function runaway() local t = {} for i = 1, 1e9 do t[i] = { i } end end\n"
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
              "  CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(runaway, 0, false)\n"
              "  runaway()\n"
              "end\n"
              "function Application.applicationWillDestroyed()\n"
              "  local t = {} for i = 1, 1000 do t[i] = { i } end\n"
              "  io.stderr:write('destroyed with ', #t, ' tables made\\n')\n"
              "end\n"
              "runaway()\n");
    ClientRun run = runClient(tmp, { "--frames", "3", "--set", "ScriptMemoryLimit=16", tmp.path() + "game" });
    EXPECT_EQ(run.status, 0) << run.err;
    // each says where: the runaway's line, and the function in the traceback
    const std::string script = tmp.path() + "game/Application.lua";
    const std::vector<std::string> logged = lines(run.err);
    size_t reported = 0;
    for (size_t i = 0; i + 2 < logged.size(); ++i) {
        reported += logged[i].rfind("Stage2d: [LUA ERROR] " + script + ":1: not enough memory", 0) == 0 &&
                    logged[i + 1] == "stack traceback:" &&
                    logged[i + 2].rfind("\t" + script + ":1: in function ", 0) == 0;
    }
    // of the five (the start script, the launch, three frames' timer) the
    // first, second and fourth
    EXPECT_EQ(reported, 3u) << run.err;
    EXPECT_EQ(run.err.find("[LUA ERROR] not enough memory"), std::string::npos) << "none without its place";
    EXPECT_NE(run.err.find("destroyed with 1000 tables made\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("PANIC"), std::string::npos) << run.err;
}

// A game whose hoard of tables grows for ever under the script memory
// limit, to the last block: the first report says the limit was reached and
// which setting raises it, the frames that run out again after it are not
// each reported, and the game's goodbye runs.
TEST(Client, AGameStuckAtTheScriptMemoryLimitIsToldOnceAndSaysGoodbye)
{
    TempDir tmp;
    tmp.write("game/Application.lua",
              "hoard, held = nil, 0\n"
              "local function grow() for i = 1, 5000 do hoard = { hoard, i } held = held + 1 end end\n"
              "Application = {}\n"
              "function Application.applicationDidFinishLaunching()\n"
              "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
              "  CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(grow, 0, false)\n"
              "end\n"
              "function Application.applicationWillDestroyed()\n"
              "  local t = {} for i = 1, 1000 do t[i] = { i } end\n"
              "  io.stderr:write('goodbye after ', held, ' with ', #t, ' tables made\\n')\n"
              "end\n");
    const unsigned frames = 200;
    ClientRun run = runClient(tmp, { "--frames", std::to_string(frames), "--set", "ScriptMemoryLimit=16",
                                     tmp.path() + "game" });
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string script = tmp.path() + "game/Application.lua";
    const std::vector<std::string> logged = lines(run.err);
    std::vector<std::string> reports;
    for (const std::string& line : logged) {
        if (line.find("[LUA ERROR]") != std::string::npos) {
            reports.push_back(line);
        }
    }
    ASSERT_FALSE(reports.empty()) << run.err;
    EXPECT_EQ(reports[0], "Stage2d: [LUA ERROR] " + script +
                              ":2: not enough memory: the script memory limit of 16 MiB was reached (the setting "
                              "ScriptMemoryLimit raises it)")
        << run.err;
    size_t named = 0;
    for (const std::string& line : logged) {
        named += line.find("ScriptMemoryLimit") != std::string::npos;
    }
    EXPECT_EQ(named, 1u) << "the setting named once: " << run.err;
    // a frame or two runs out every frame once the hoard fills the limit:
    // reported at doubling counts
    EXPECT_GE(reports.size(), 3u) << run.err;
    EXPECT_LE(reports.size(), 12u) << run.err;
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_NE(reports[i].find("times so far at the script memory limit of 16 MiB"), std::string::npos)
            << reports[i];
    }
    EXPECT_NE(run.err.find(" with 1000 tables made\n"), std::string::npos) << "the goodbye ran: " << run.err;
    EXPECT_EQ(run.err.find("[LUA ERROR] not enough memory"), std::string::npos) << "none without its place";
    EXPECT_EQ(run.err.find("PANIC"), std::string::npos) << run.err;
}

// A script memory limit that is not a whole number of MiB, or too small for
// the script libraries to open in, is refused before the game starts: one
// line naming the setting, a failing exit, no panic and nothing run.
TEST(Client, AScriptMemoryLimitTheScriptsCannotStartInIsRefused)
{
    TempDir tmp;
    const struct {
        std::string value;
        std::string line;
    } cases[] = {
        { "1", "client: the setting ScriptMemoryLimit of 1 MiB is too small: the script libraries do not fit in it" },
        { "2", "client: the setting ScriptMemoryLimit of 2 MiB is too small: the script libraries do not fit in it" },
        { "abc", "client: the setting ScriptMemoryLimit takes a whole number of MiB (0 for no limit), not 'abc'" },
        { "-5", "client: the setting ScriptMemoryLimit takes a whole number of MiB (0 for no limit), not '-5'" },
        { "16MB", "client: the setting ScriptMemoryLimit takes a whole number of MiB (0 for no limit), not '16MB'" },
    };
    for (const auto& c : cases) {
        ClientRun run = runClient(tmp, { "--frames", "1", "--set", "ScriptMemoryLimit=" + c.value, recordingGame() });
        EXPECT_EQ(run.status, 1) << c.value << "\n" << run.err;
        EXPECT_EQ(lines(run.err), std::vector<std::string>{ c.line }) << run.err;
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << c.value;
    }
}

// A settings file in the writable folder (an archive or a download may put
// one there) with a value the client cannot use does not stop every start:
// one line names the file, the setting and the value, the value is left out
// and the game runs. The command line's are refused as before.
TEST(Client, AValueASettingsFileGivesThatCannotBeUsedIsLeftOutWithALine)
{
    TempDir tmp;
    const std::string file = tmp.path() + "home/stage2d/ClientSettings.plist";
    const struct {
        std::string contents;
        std::string line;
    } cases[] = {
        { "<key>ScriptMemoryLimit</key><string>lots</string>",
          "Stage2d: client: the setting ScriptMemoryLimit in " + file +
              " takes a whole number of MiB (0 for no limit), not 'lots'; it is left out" },
        { "<key>ScriptMemoryLimit</key><string>-5</string>",
          "Stage2d: client: the setting ScriptMemoryLimit in " + file +
              " takes a whole number of MiB (0 for no limit), not '-5'; it is left out" },
        { "<key>ScriptMemoryLimit</key><string>1</string>",
          "Stage2d: client: the setting ScriptMemoryLimit of 1 MiB in " + file +
              " is too small: the script libraries do not fit in it; it is left out" },
        { "<key>StopGraceSeconds</key><string>soon</string>",
          "Stage2d: client: the setting StopGraceSeconds in " + file +
              " takes a number of seconds above 0 (at most 1000000), not 'soon'; it is left out" },
        { "<key>ExitFunctionSeconds</key><string>0</string>",
          "Stage2d: client: the setting ExitFunctionSeconds in " + file +
              " takes a number of seconds above 0 (at most 1000000), not '0'; it is left out" },
        { "<array>",
          "Stage2d: client: " + file + " is not a property list with a dictionary at its root; its settings are "
          "left out" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        ::remove((tmp.path() + "home/stage2d/record.txt").c_str());
        tmp.write("home/stage2d/ClientSettings.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + c.contents +
                      "</dict></plist>\n");
        ClientRun run = runClient(tmp, { "--frames", "1", recordingGame() });
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> all = lines(run.err);
        EXPECT_EQ(std::count(all.begin(), all.end(), c.line), 1) << run.err;
        EXPECT_TRUE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << "the game ran";
    }

    // the command line's bad value is still refused, whatever the file says
    tmp.write("home/stage2d/ClientSettings.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                                   "version=\"1.0\"><dict><key>ScriptMemoryLimit</key><string>"
                                                   "lots</string></dict></plist>\n");
    ClientRun refused = runClient(tmp, { "--frames", "1", "--set", "ScriptMemoryLimit=abc", recordingGame() });
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("client: the setting ScriptMemoryLimit takes a whole number of MiB (0 for no limit), "
                               "not 'abc'\n"),
              std::string::npos)
        << refused.err;
    ClientRun seconds = runClient(tmp, { "--frames", "1", "--set", "ExitFunctionSeconds=-2", recordingGame() });
    EXPECT_EQ(seconds.status, 1) << seconds.err;
    EXPECT_NE(seconds.err.find("client: the setting ExitFunctionSeconds takes a number of seconds above 0 (at most "
                               "1000000), not '-2'\n"),
              std::string::npos)
        << seconds.err;
}

TEST(Client, AnOpenedURLReachesTheStoreKitOnlyWithItsScheme)
{
    TempDir tmp;
    ClientRun taken = runClient(tmp, { "--verbose", "--frames", "1", "--set", "StoreURLScheme=ppgame", "--open-url",
                                 "ppgame://payresult", recordingGame() });
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_NE(taken.err.find("the opened URL was taken"), std::string::npos) << taken.err;

    ClientRun refused = runClient(tmp, { "--verbose", "--frames", "1", "--set", "StoreURLScheme=ppgame", "--open-url",
                                   "https://example.com/", recordingGame() });
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_NE(refused.err.find("the opened URL was declined"), std::string::npos) << refused.err;
}

// A game started twice on one save folder (a player launching it again, two
// clients of a network game): the first client saves there; the second
// reads what the first saved but writes nothing all run, saying so at its
// start, at its flush and at its end, naming the folder, the first client
// and the remedy. The lock goes with its process, even killed: the next
// client saves again.
TEST(Client, ASecondClientOnOneSaveFolderNeverWritesOverTheFirstsSave)
{
    TempDir tmp;
    TempDir second;
    TempDir third;
    const std::string writable = tmp.path() + "home/stage2d/";
    tmp.write("game/Application.lua", R"(
Application = {}
function Application.applicationDidFinishLaunching()
  CCDirector:sharedDirector():runWithScene(CCScene:create())
  local role = os.getenv("ROLE")
  local saved = CCUserDefault:sharedUserDefault()
  io.stdout:write(role, " starts: ", saved:getIntegerForKey("stars"), " stars, ", saved:getIntegerForKey("coins"),
                  " coins, level ", saved:getIntegerForKey("level"), "\n")
  if role == "first" then
    saved:setIntegerForKey("stars", 3)
    saved:setIntegerForKey("coins", 185)
  elseif role == "second" then
    saved:setIntegerForKey("level", 2)
    saved:setIntegerForKey("coins", 0)
  else
    saved:setIntegerForKey("coins", 200)
  end
  saved:flush()
  io.stdout:write(role, " flushed\n")
  io.stdout:flush()
end
)");
    const std::string game = tmp.path() + "game";
    ClientProcess first(tmp, { game }, { "ROLE=first" });
    ASSERT_TRUE(first.waitForOutput("first flushed\n")) << first.err();
    const std::string save = TempDir::read(writable + "Preferences.plist");
    ASSERT_NE(save.find("<integer>185</integer>"), std::string::npos) << save;

    ClientRun run = ChildProcess(STAGE2D_CLIENT_PROGRAM, { "--frames", "2", game }, second.path(),
                                 { "ROLE=second", "XDG_DATA_HOME=" + tmp.path() + "home" })
                        .wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "second starts: 3 stars, 185 coins, level 0\nsecond flushed\n") << run.err;
    EXPECT_EQ(TempDir::read(writable + "Preferences.plist"), save) << "the first's save, whole";
    const std::string holder = "another running client (process " + std::to_string(first.pid()) + ")";
    const std::string remedy = "a folder of its own (XDG_DATA_HOME set to another folder)";
    for (const std::string& line : {
             "Stage2d: the save folder " + writable + " is in use by " + holder +
                 ": this one reads the saved values there but writes none; to save its play, run it with " + remedy,
             "Stage2d: the flush writes nothing to " + writable + "Preferences.plist: its folder is in use by " +
                 holder + "; run this one with " + remedy,
             "Stage2d: this play was not saved: its save folder " + writable + " is in use by " + holder +
                 "; run it with " + remedy + ", or one client at a time" }) {
        EXPECT_EQ(countLines(run.err, line), 1) << line << "\n" << run.err;
    }
    EXPECT_TRUE(first.running()) << first.err();
    EXPECT_EQ(first.err().find("in use by"), std::string::npos) << first.err();

    kill(first.pid(), SIGKILL);
    first.wait();
    ClientRun next = ChildProcess(STAGE2D_CLIENT_PROGRAM, { "--frames", "2", game }, third.path(),
                                  { "ROLE=third", "XDG_DATA_HOME=" + tmp.path() + "home" })
                         .wait();
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "third starts: 3 stars, 185 coins, level 0\nthird flushed\n") << next.err;
    EXPECT_EQ(next.err.find("in use by"), std::string::npos) << next.err;
    EXPECT_NE(TempDir::read(writable + "Preferences.plist").find("<integer>200</integer>"), std::string::npos);
}
