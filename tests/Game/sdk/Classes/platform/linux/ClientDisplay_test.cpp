// The client asked for a window on a display it cannot have: a server that
// refuses it, a screen the server lacks, a name that cannot be read or
// looked up, too few descriptors to connect. Each is one line and one
// attempt, before the game starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/ClientRun.h"
#include "Game/RecordingGame.h"
#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XProxy.h"

// A server that refuses the connection (the client has no cookie for it, or
// a wrong one) is asked once: one line with the server's own reason, status
// 1, before the game starts.
TEST(Client, ARefusedConnectionIsOneLineWithTheServersReason)
{
    TempDir tmp;
    PrivateXServer server({ "-auth", writeXAuthority(tmp, "server-cookie", 0x5a) });
    ASSERT_TRUE(server.available());
    const struct {
        const char* name;
        std::string authority;
        const char* reason;
    } cases[] = {
        { "no cookie", tmp.path() + "none", "Authorization required, but no authorization protocol specified" },
        { "a wrong cookie", writeXAuthority(tmp, "client-cookie", 0xa5), "Invalid MIT-MAGIC-COOKIE-1 key" },
    };
    for (const auto& c : cases) {
        XProxy proxy(server.display(), -1);
        ClientRun run = runClient(tmp, { "--window", recordingGame() },
                                  { "DISPLAY=" + proxy.display(), "XAUTHORITY=" + c.authority });
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err, "client: cannot open a window on the display '" + proxy.display() +
                               "': the X server refused the connection: " + c.reason + "\n")
            << c.name;
        EXPECT_EQ(proxy.connections(), 1) << c.name;
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << c.name;
    }
}

// A DISPLAY naming a screen the server does not have (a two-screen set-up's
// leftover) is one connection and one line naming the screen and the
// screens there are, status 1, before the game starts: never asked again
// as a busy server, never said to be no server. A screen the server has
// takes the window.
TEST(Client, AScreenTheServerLacksIsOneAttemptAndItsReason)
{
    PrivateXServer one;
    PrivateXServer two({ "-screen", "1", "320x240x24" });
    ASSERT_TRUE(one.available());
    ASSERT_TRUE(two.available());
    const struct {
        PrivateXServer* server;
        const char* screen;
        const char* reason;
    } cases[] = {
        { &one, ".1", "the X server has no screen 1 (it has 1 screen, 0)" },
        { &one, ".7", "the X server has no screen 7 (it has 1 screen, 0)" },
        { &two, ".2", "the X server has no screen 2 (it has 2 screens, 0 to 1)" },
        { &two, ".1", nullptr },
        { &one, ".0", nullptr },
    };
    for (const auto& c : cases) {
        TempDir tmp;
        XProxy proxy(c.server->display(), -1);
        ASSERT_FALSE(proxy.display().empty());
        const std::string display = proxy.display() + c.screen;
        ClientRun run = runClient(tmp, { "--window", "--frames", "2", recordingGame() },
                                  { "DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0" });
        if (!c.reason) {
            EXPECT_EQ(run.status, 0) << display << "\n" << run.err;
            EXPECT_TRUE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << display;
            continue;
        }
        EXPECT_EQ(run.status, 1) << display << "\n" << run.err;
        EXPECT_EQ(run.err, "client: cannot open a window on the display '" + display + "': " + c.reason + "\n")
            << display;
        EXPECT_EQ(proxy.connections(), 1) << display;
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << display;
    }
}

// A DISPLAY Xlib cannot read is said to be one, at once and before the game
// starts: one line, status 1, the name quoted short (a long one cut, with
// its length), never as a display without a server.
TEST(Client, AnUnreadableOrLongDisplayNameIsOneShortLine)
{
    TempDir tmp;
    const std::string longNumber = ":" + std::string(70001, '9');
    const struct {
        std::string display;
        std::string shown;
    } cases[] = {
        { ":abc", ":abc" },
        { ":", ":" },
        { ":-1", ":-1" },
        { ":0.x", ":0.x" },
        { ":12345678901", ":12345678901" },
        { "a:b:c", "a:b:c" },
        { ":0\nx", ":0?x" },
        { longNumber, ":" + std::string(47, '9') + "... (70002 characters)" },
    };
    for (const auto& c : cases) {
        const std::string name = c.shown;
        ClientRun run = runClient(tmp, { "--window", recordingGame() }, { "DISPLAY=" + c.display });
        EXPECT_EQ(run.status, 1) << name << "\n" << run.err.substr(0, 400);
        EXPECT_EQ(run.err, "client: cannot open a window on the display '" + c.shown +
                               "': the display name cannot be read\n")
            << name << "\n" << run.err.substr(0, 400);
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << name;
    }
}

// A display whose host cannot be looked up (here: in a network namespace of
// the run's own, with no network at all) is asked once: one line naming the
// host and the resolver's reason, status 1, before the game starts. A host
// that is an address is no lookup: nobody answers there (the namespace has
// not even its loopback up).
TEST(Client, AHostThatCannotBeLookedUpIsOneLine)
{
    TempDir tmp;
    {
        ChildProcess probe("/usr/bin/unshare", { "-n", "true" }, tmp.path() + "probe-");
        if (probe.wait().status != 0) {
            GTEST_SKIP() << "no network namespace of the test's own (unshare -n needs root)";
        }
    }
    const std::string longHost = std::string(300, 'h') + ".invalid";
    const struct {
        std::string display;
        std::string line;
    } cases[] = {
        { "nosuchhost.invalid:0", "the display's host 'nosuchhost.invalid' cannot be looked up: " },
        { "tcp/nosuchhost.invalid:3.0", "the display's host 'nosuchhost.invalid' cannot be looked up: " },
        { longHost + ":0", "the display's host '" + std::string(48, 'h') + "... (308 characters)' cannot be looked up: " },
        { "127.0.0.1:0", "no X server accepts a connection there" },
        { "[::1]:0", "no X server accepts a connection there" },
    };
    for (const auto& c : cases) {
        const std::string name = c.display.substr(0, 40);
        ChildProcess client("/usr/bin/unshare", { "-n", STAGE2D_CLIENT_PROGRAM, "--window", recordingGame() },
                            tmp.path(), { "DISPLAY=" + c.display, "XDG_DATA_HOME=" + tmp.path() + "home" });
        const ClientRun run = client.wait();
        EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
        const std::vector<std::string> all = lines(run.err);
        ASSERT_EQ(all.size(), 1u) << name << "\n" << run.err;
        const std::string start = "client: cannot open a window on the display '" +
                                  (c.display.size() > 64 ? c.display.substr(0, 48) + "... (" +
                                                               std::to_string(c.display.size()) + " characters)"
                                                         : c.display) +
                                  "': " + c.line;
        EXPECT_EQ(all[0].substr(0, start.size()), start) << name << "\n" << run.err;
        // (the resolver's own words follow)
        EXPECT_GT(all[0].size(), start.size() + (c.line.back() == ' ' ? 4 : 0) - 1) << name;
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << name;
    }
}

// With too few file descriptors free to take the X connection's socket
// (a limit of 5 or 6 open at once), the client says so once, status 1,
// before the game starts, having closed whatever it opened (the leak check
// runs): never a display without a server, never asked again. With room
// enough the game runs in the window as ever.
TEST(Client, TooFewDescriptorsForTheConnectionIsOneLine)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    for (int limit : { 5, 6, 64 }) {
        TempDir tmp;
        const std::string name = "at most " + std::to_string(limit) + " open";
        ChildProcess client("/usr/bin/prlimit",
                            { "--nofile=" + std::to_string(limit), STAGE2D_CLIENT_PROGRAM, "--window", "--frames", "2",
                              recordingGame() },
                            tmp.path(), { "DISPLAY=" + server.display(), "XDG_DATA_HOME=" + tmp.path() + "home" });
        const ClientRun run = client.wait();
        if (limit == 64) {
            EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
            EXPECT_TRUE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << name;
            continue;
        }
        EXPECT_EQ(run.status, 1) << name << "\n" << run.err;
        EXPECT_EQ(run.err, "client: cannot open a window on the display '" + server.display() +
                               "': too few file descriptors are free to connect to the X server (Too many open "
                               "files; the process may have " +
                               std::to_string(limit) + " open)\n")
            << name;
        EXPECT_FALSE(TempDir::exists(tmp.path() + "home/stage2d/record.txt")) << name;
    }
}
