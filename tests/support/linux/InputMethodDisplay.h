#ifndef STAGE2D_TESTS_SUPPORT_LINUX_INPUTMETHODDISPLAY_H
#define STAGE2D_TESTS_SUPPORT_LINUX_INPUTMETHODDISPLAY_H

#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <memory>
#include <string>

#include "support/EventWait.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"
#include "support/linux/PrivateXServer.h"

// A test's own X input method server (uim-xim, standing for ibus or fcitx),
// for the processes started while it lives (the locale it serves and
// XMODIFIERS naming it are set); `missing` says why there is none to be had.
// Its process is killed by id and reaped, whatever the test's end.
struct InputMethodServer {
    const std::string program = "/usr/bin/uim-xim";
    const char* locale = "en_US.UTF-8";
    std::string missing;
    ScopedEnv env;
    TempDir dir;
    std::unique_ptr<ChildProcess> process;

    InputMethodServer()
    {
        const std::string before = std::setlocale(LC_CTYPE, nullptr);
        const bool localeThere = std::setlocale(LC_CTYPE, locale) != nullptr;
        std::setlocale(LC_CTYPE, before.c_str());
        if (access(program.c_str(), X_OK) != 0) {
            missing = "no uim-xim (Debian package uim-xim)";
        } else if (!localeThere) {
            missing = std::string("no ") + locale + " locale (Debian package locales-all), which uim-xim serves";
        } else {
            env.set("LC_ALL", locale);
            env.set("XMODIFIERS", "@im=uim");
        }
    }
    // Started (again) on `display`, once its selection is owned.
    bool start(Display* display)
    {
        const Atom selection = XInternAtom(display, "@server=uim", False);
        process.reset(new ChildProcess(program, {}, dir.path() + "uim-"));
        return stage2d_test::waitUntil([&] { return XGetSelectionOwner(display, selection) != None; });
    }
    bool running() const { return process && process->pid() > 0; }
    void signal(int number)
    {
        if (running()) {
            kill(process->pid(), number);
        }
    }
    // Ended by signal `number` (continued, should it be stopped), reaped, and
    // its selection given up.
    void end(Display* display, int number)
    {
        if (!running()) {
            return;
        }
        kill(process->pid(), number);
        kill(process->pid(), SIGCONT);
        process->wait();
        const Atom selection = XInternAtom(display, "@server=uim", False);
        stage2d_test::waitUntil([&] { return XGetSelectionOwner(display, selection) == None; });
    }
};

// A private X server (DISPLAY names it) with the input method's server
// started on it, and a connection of the test's there (`watcher`).
// `missing` says why the test cannot run there (to skip it); `started` is
// false when the server did not start serving. At the end the input method's
// server is ended before the X server.
struct InputMethodDisplay {
    InputMethodServer im;
    std::unique_ptr<PrivateXServer> server;
    ScopedEnv env;
    Display* watcher = nullptr;
    std::string missing;
    bool started = false;

    InputMethodDisplay()
    {
        if (!im.missing.empty()) {
            missing = im.missing;
            return;
        }
        server.reset(new PrivateXServer());
        if (!server->available()) {
            missing = "no Xvfb";
            return;
        }
        env.set("DISPLAY", server->display().c_str());
        watcher = XOpenDisplay(server->display().c_str());
        started = watcher && im.start(watcher);
    }
    ~InputMethodDisplay()
    {
        if (watcher) {
            im.end(watcher, SIGKILL);
            XCloseDisplay(watcher);
        }
    }
    InputMethodDisplay(const InputMethodDisplay&) = delete;
    InputMethodDisplay& operator=(const InputMethodDisplay&) = delete;
};

// A test's InputMethodDisplay, named `served`: the test is skipped where
// one cannot be had, and fails where its server did not start serving.
#define STAGE2D_INPUT_METHOD_DISPLAY(served) \
    InputMethodDisplay served;               \
    if (!served.missing.empty()) {           \
        GTEST_SKIP() << served.missing;      \
    }                                        \
    ASSERT_TRUE(served.started)

#endif
