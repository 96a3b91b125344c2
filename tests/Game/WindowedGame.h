#ifndef STAGE2D_TESTS_GAME_WINDOWEDGAME_H
#define STAGE2D_TESTS_GAME_WINDOWEDGAME_H

// The client with a game in a window, on an X server of the test's own, and
// what the game records (the prelude kRecording) read back.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Game/ClientRun.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XWindowDriver.h"

// The client with its game in a window of a server of the test's own.
struct WindowedGame {
    explicit WindowedGame(const std::string& script)
        : record(tmp.path() + "home/stage2d/record.txt")
    {
        tmp.write("game/Application.lua", script);
        if (!server.available()) {
            return;
        }
        // (Mesa's X11 driver leaves an allocation the leak check cannot name)
        client.reset(new ClientProcess(tmp, { "--window", tmp.path() + "game" },
                                       { "DISPLAY=" + server.display(), "ASAN_OPTIONS=detect_leaks=0" }));
        if (waitForStage(record).empty()) {
            return;
        }
        display = XOpenDisplay(server.display().c_str());
        if (display) {
            window = waitForShownWindow(display);
        }
    }
    ~WindowedGame()
    {
        if (display) {
            destroyWindow();
            XSync(display, False);
            XCloseDisplay(display);
        }
    }
    bool ready() const { return window != 0; }
    std::string text() const { return TempDir::read(record); }
    // Until the game has drawn `count` more frames than it had: whatever the
    // pointer did before has been handed to it.
    bool waitFrames(long count)
    {
        const long before = countPrefix("frame");
        return stage2d_test::waitUntil([&] { return countPrefix("frame") >= before + count; },
                                       stage2d_test::kEventDeadline, std::chrono::milliseconds(10));
    }
    // Until the record holds `count` of the line; false at once when the
    // game ended without.
    bool waitFor(const std::string& line, long count = 1)
    {
        stage2d_test::waitUntil([&] { return countLines(text(), line) >= count || !client->running(); },
                                stage2d_test::kEventDeadline, std::chrono::milliseconds(10));
        return countLines(text(), line) >= count;
    }
    long countPrefix(const std::string& prefix) const
    {
        long n = 0;
        for (const std::string& line : lines(text())) {
            n += line.compare(0, prefix.size(), prefix) == 0;
        }
        return n;
    }
    // The number of the newest "frame <n>" line.
    int lastFrameOffset() const
    {
        const std::vector<std::string> all = lines(text());
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->compare(0, 6, "frame ") == 0) {
                return std::atoi(it->c_str() + 6);
            }
        }
        return 0;
    }
    ClientRun end()
    {
        if (display) {
            destroyWindow();
            XSync(display, False);
        }
        return client->wait();
    }

    PrivateXServer server;
    TempDir tmp;
    const std::string record;
    std::unique_ptr<ClientProcess> client;
    Display* display = nullptr;
    Window window = 0;

private:
    // (a game that ended by itself has no window left to destroy)
    void destroyWindow()
    {
        if (window && client->running()) {
            XDestroyWindow(display, window);
        }
        window = 0;
    }
};

#endif
