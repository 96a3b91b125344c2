// SIGTERM heard whatever the client is doing: a frame that would not end (a
// time line's step, a script that never returns, native work) ends when it
// can, and the game still ends in order, its exit function run; what cannot
// end in order says so.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Game/ClientRun.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XProxy.h"

namespace {

// The stopping game (fixtures/stopping) in the case named.
struct StopCase {
    std::string name;
    std::vector<std::string> options; // before the game folder
    int status;
    std::vector<std::string> record;
    bool saved;                      // the exit function's value is in Preferences.plist
    std::vector<std::string> lines;  // each is in the log
};

struct StopRun {
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<ClientProcess> client;
};

std::string stopRecord(const TempDir& tmp)
{
    return tmp.path() + "home/stage2d/record.txt";
}

// The cases' clients at once (each waits for its stop, so they may start
// together), each sent SIGTERM as soon as it has started (and told so
// through the file "sent" of its writable folder); then each run's end is
// checked.
void runStopCases(const std::vector<StopCase>& cases)
{
    std::vector<StopRun> runs;
    for (const StopCase& c : cases) {
        StopRun run;
        run.tmp.reset(new TempDir());
        std::vector<std::string> args = c.options;
        args.push_back(std::string(STAGE2D_CLIENT_FIXTURES) + "/stopping");
        run.client.reset(new ClientProcess(*run.tmp, args,
                                           { "STOP_CASE=" + c.name,
                                             std::string("TEST_CMODULE=") + STAGE2D_TEST_CMODULE }));
        runs.push_back(std::move(run));
    }
    // each as soon as it has started, whatever the others do
    std::vector<bool> sent(cases.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + stage2d_test::kEventDeadline;
    for (size_t left = cases.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (size_t i = 0; i < cases.size(); ++i) {
            StopRun& run = runs[i];
            if (!sent[i] && TempDir::read(stopRecord(*run.tmp)).find("started\n") != std::string::npos) {
                kill(run.client->pid(), SIGTERM);
                run.tmp->write("home/stage2d/sent", "");
                sent[i] = true;
                --left;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(sent[i]) << cases[i].name << ": the game did not start\n" << runs[i].client->err();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const StopCase& c = cases[i];
        SCOPED_TRACE(c.name);
        StopRun& run = runs[i];
        const ClientRun ended = run.client->wait();
        EXPECT_EQ(ended.status, c.status) << ended.err;
        EXPECT_EQ(lines(TempDir::read(stopRecord(*run.tmp))), c.record) << ended.err;
        EXPECT_EQ(TempDir::read(run.tmp->path() + "home/stage2d/Preferences.plist").find("in order") !=
                      std::string::npos,
                  c.saved)
            << "the exit function's saved value\n" << ended.err;
        for (const std::string& line : c.lines) {
            EXPECT_NE(ended.err.find(line), std::string::npos) << line << "\n" << ended.err;
        }
        for (const char* never : { "launch failed", "AddressSanitizer", "Assertion" }) {
            EXPECT_EQ(ended.err.find(never), std::string::npos) << ended.err;
        }
        if (c.status == 0) {
            EXPECT_EQ(ended.err.find("nothing moved"), std::string::npos) << ended.err;
        }
    }
}

const char* const kEndedOnSignal = "client: ending on signal 15";
const char* const kInterrupted = "interrupted: the client is stopping";

} // namespace

// SIGTERM while a frame is held (a time line's step whose pass waits in
// native code for the stop, a script that never returns, also behind a pcall
// of its own, inside a coroutine, in a coroutine that set a hook of its own
// or cleared it, and in a finalizer, one native call that goes on for 2 s
// after the stop): each ends in order, the exit function run and its value
// saved, however long the frame goes on after the stop, as long as it moves.
// The time line's step ends at the pass the stop came in: no later pass
// begins.
TEST(Client, SigtermEndsAFrameThatWouldNotEndInOrder)
{
    const std::vector<std::string> ended = { "launch", "started", "destroyed" };
    runStopCases({
        { "time line", {}, 0, { "launch", "started", "passes 1", "destroyed" }, true, { kEndedOnSignal } },
        { "script loop", {}, 0, ended, true, { kEndedOnSignal, kInterrupted } },
        { "script loop catching errors", {}, 0, ended, true, { kEndedOnSignal, kInterrupted } },
        { "script loop in a coroutine", {}, 0, ended, true, { kEndedOnSignal } },
        { "coroutine with its own hook", {}, 0, ended, true, { kEndedOnSignal } },
        { "coroutine without a hook", {}, 0, ended, true, { kEndedOnSignal } },
        { "finalizer loop", {}, 0, ended, true, { kEndedOnSignal, kInterrupted } },
        { "native frame", {}, 0, ended, true, { kEndedOnSignal } },
    });
}

// SIGTERM in the launch (the start script, applicationDidFinishLaunching)
// while native work holds it for a while after the stop: the launch is cut
// short, not failed, and the game ends in order. The shutdown has its own
// time from its top: a stop after the frames were over, while the exit
// function runs, lets it finish and save; so does a stop before an exit
// function that needs a second.
TEST(Client, SigtermInTheLaunchOrTheShutdownEndsInOrder)
{
    runStopCases({
        { "start script", {}, 0, { "started", "destroyed" }, true, { kEndedOnSignal } },
        { "launch", {}, 0, { "launch", "started", "destroyed" }, true, { kEndedOnSignal } },
        { "after the loop", { "--frames", "2" }, 0, { "launch", "started", "destroyed" }, true, {} },
        { "exit function of a second", {}, 0, { "launch", "started", "destroyed" }, true, { kEndedOnSignal } },
    });
}

// What the stop cannot end in order is said in one line, with a status that
// is not 0: an exit function that does not end within the shutdown's time is
// interrupted, and a frame that does not move (native work that, once the
// stop was heard, sleeps on without looking for it) is ended by the
// watchdog.
TEST(Client, AStopThatCannotEndInOrderSaysSo)
{
    runStopCases({
        { "exit function that does not end", {}, 1, { "launch", "started", "exiting" }, false,
          { "client: the stop interrupted the game's exit function (the shutdown gives the scripts 5 s)" } },
        { "native frame that does not end", {}, 1, { "launch", "started" }, false,
          { "client: nothing moved for 5 s after the stop in the frame (it did not end, and no time-line step, "
            "layout or script looked for the stop); ending at once" } },
    });
}

// SIGTERM while the window is made, the X server held at the client's N-th
// request (a proxy of the test's own in front of a real one), for N across
// the making up to the game's launch. A server that answers again once the
// stop was sent lets the launch go on: the game does not start (its start
// script, which the stop would interrupt at once, does not run: no script
// error) and ends in order, status 0. One
// that never answers leaves the client waiting and nothing moves: it ends
// all the same, with the one line saying that nothing moved after the stop
// (or, while the display is first checked, before the client has set up its
// signals, by the signal itself), and nothing else. The cases run at once.
TEST(Client, SigtermWhileTheWindowIsMade)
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
    struct Held {
        long after;
        bool answersAgain;
        std::unique_ptr<TempDir> tmp;
        std::unique_ptr<XProxy> proxy;
        std::unique_ptr<ClientProcess> client;
    };
    std::vector<Held> held;
    auto hold = [&](long n, bool answersAgain) {
        Held h;
        h.after = n;
        h.answersAgain = answersAgain;
        h.tmp.reset(new TempDir());
        h.proxy.reset(new XProxy(server.display(), n, -1, -1, !answersAgain, answersAgain));
        h.client.reset(new ClientProcess(*h.tmp, { "--window", recordingGame() },
                                         { "DISPLAY=" + h.proxy->display(), "ASAN_OPTIONS=detect_leaks=0" }));
        held.push_back(std::move(h));
    };
    for (long n = 1; n < launched; n += launched / 6) {
        hold(n, false);
    }
    // (in the making itself, past the first look at the display)
    for (long n : { launched / 2, launched * 3 / 4, launched - 1 }) {
        hold(n, true);
    }
    for (Held& h : held) {
        SCOPED_TRACE((h.answersAgain ? "held after request " : "hung after request ") + std::to_string(h.after));
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return h.proxy->hung() || h.proxy->paused(); },
                                            stage2d_test::kEventDeadline, std::chrono::milliseconds(20)))
            << h.client->err();
        kill(h.client->pid(), SIGTERM);
        if (h.answersAgain) {
            h.proxy->resume();
        }
    }
    for (Held& h : held) {
        SCOPED_TRACE((h.answersAgain ? "held after request " : "hung after request ") + std::to_string(h.after));
        const ClientRun run = h.client->wait();
        if (h.answersAgain) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find(kEndedOnSignal), std::string::npos) << run.err;
            for (const char* never : { "launch failed", "[LUA ERROR]", "nothing moved", "AddressSanitizer", "Xlib" }) {
                EXPECT_EQ(run.err.find(never), std::string::npos) << run.err;
            }
        } else if (run.status == 128 + SIGTERM) {
            EXPECT_EQ(run.err, "") << "ended by the signal, before it was set up";
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            const std::vector<std::string> all = lines(run.err);
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.back(), "client: nothing moved for 5 s after the stop in the launch (no time-line step, "
                                  "layout or script looked for it); ending at once")
                << run.err;
            for (const std::string& line : all) {
                EXPECT_EQ(line.find("AddressSanitizer"), std::string::npos) << run.err;
                EXPECT_EQ(line.find("Xlib"), std::string::npos) << run.err;
            }
            EXPECT_FALSE(TempDir::exists(h.tmp->path() + "home/stage2d/record.txt")) << "the game never started";
        }
    }
}
